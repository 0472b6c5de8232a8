#include "platform/ftp/FtpTypes.h"

namespace platform {

const char* FtpRequestName(FtpRequest request) {
  switch (request) {
    case FtpRequest::Connect: return "connect";
    case FtpRequest::ChangeDir: return "change folder";
    case FtpRequest::List: return "list";
    case FtpRequest::Size: return "size";
    case FtpRequest::Retrieve: return "retrieve";
    case FtpRequest::Resume: return "resume";
    case FtpRequest::Delete: return "delete";
    case FtpRequest::Quit: return "quit";
  }
  return "?";
}

const char* FtpErrorName(FtpError error) {
  switch (error) {
    case FtpError::None: return "none";
    case FtpError::NotConnected: return "not connected";
    case FtpError::BadName: return "bad name";
    case FtpError::Unsupported: return "unsupported";
    case FtpError::ConnectFailed: return "connect failed";
    case FtpError::LoginRefused: return "login refused";
    case FtpError::Refused: return "refused";
    case FtpError::Timeout: return "time-out";
    case FtpError::ConnectionLost: return "connection lost";
    case FtpError::Incomplete: return "incomplete";
    case FtpError::LocalFile: return "local file";
    case FtpError::Cancelled: return "cancelled";
  }
  return "?";
}

}  // namespace platform
