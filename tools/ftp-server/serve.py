#!/usr/bin/python3
"""A small FTP server on loopback, the test peer of the FTP client.

It serves one folder to one user, picks a free port when given --port 0,
and announces that port once it listens: as "READY <port>" on stdout and,
with --port-file, in that file (written whole, then renamed into place).

An event log (--log) gets one line per event, each starting with the
number of the control connection:

    3 CONNECT 127.0.0.1
    3 CMD USER tester
    3 CMD PASS ****
    3 LOGIN tester
    3 CMD NLST
    3 DROP RETR after 100 bytes
    3 DISCONNECT

Fault modes for the tests:
    --refuse-login        every login is answered with 530
    --refuse-dele         every DELE is answered with 550
    --drop-retr-after N   a RETR sends N bytes (from its REST offset), then
                          the data and control connections are closed with
                          no final reply
    --idle-timeout S      an idle control connection is closed after S s
"""

import argparse
import itertools
import os
import sys

from pyftpdlib.authorizers import AuthenticationFailed, DummyAuthorizer
from pyftpdlib.handlers import DTPHandler, FTPHandler
from pyftpdlib.servers import FTPServer


class EventLog:
    def __init__(self, path):
        self._file = open(path, "a", encoding="utf-8") if path else None

    def write(self, conn_id, text):
        if self._file:
            self._file.write("%d %s\n" % (conn_id, text))
            self._file.flush()


class RefusingAuthorizer(DummyAuthorizer):
    def validate_authentication(self, username, password, handler):
        raise AuthenticationFailed("Login refused.")


class DroppingDTPHandler(DTPHandler):
    """Closes the control connection, too, when a dropped transfer ends,
    and sends no 226/426 for it."""

    def close(self):
        owner = self.cmd_channel
        if getattr(owner, "dropping", False) and not self._closed:
            self._resp = ()
            owner.dropping = False
            DTPHandler.close(self)
            owner.ioloop.call_later(0.05, owner.close)
            return
        DTPHandler.close(self)


def make_handler(args, log):
    ids = itertools.count(1)

    class Handler(FTPHandler):
        dtp_handler = DroppingDTPHandler
        banner = "test server ready."

        def on_connect(self):
            self.conn_id = next(ids)
            self.dropping = False
            log.write(self.conn_id, "CONNECT %s" % self.remote_ip)

        def on_disconnect(self):
            log.write(self.conn_id, "DISCONNECT")

        def on_login(self, username):
            log.write(self.conn_id, "LOGIN %s" % username)

        def on_login_failed(self, username, password):
            log.write(self.conn_id, "LOGIN-FAILED %s" % username)

        def pre_process_command(self, line, cmd, arg):
            shown = "PASS ****" if cmd.upper() == "PASS" else line
            log.write(self.conn_id, "CMD %s" % shown)
            return FTPHandler.pre_process_command(self, line, cmd, arg)

        def ftp_DELE(self, path):
            if args.refuse_dele:
                self.respond("550 Deletion refused.")
                return None
            return FTPHandler.ftp_DELE(self, path)

        def ftp_RETR(self, file):
            if args.drop_retr_after is None:
                return FTPHandler.ftp_RETR(self, file)
            offset = self._restart_position
            self._restart_position = 0
            try:
                with open(file, "rb") as f:
                    f.seek(offset)
                    data = f.read(args.drop_retr_after)
            except OSError as err:
                self.respond("550 %s." % err.strerror)
                return None
            log.write(self.conn_id, "DROP RETR after %d bytes" % len(data))
            self.dropping = True
            self.push_dtp_data(data, isproducer=False, cmd="RETR")
            return file

    if args.idle_timeout:
        Handler.timeout = args.idle_timeout
    return Handler


def main():
    p = argparse.ArgumentParser(description=__doc__,
                                formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--root", required=True, help="folder served to the user")
    p.add_argument("--user", required=True)
    p.add_argument("--password-file", required=True,
                   help="file whose first line is the password")
    p.add_argument("--host", default="127.0.0.1")
    p.add_argument("--port", type=int, default=0, help="0: any free port")
    p.add_argument("--port-file", help="file to receive the port when ready")
    p.add_argument("--log", help="event log file")
    p.add_argument("--refuse-login", action="store_true")
    p.add_argument("--refuse-dele", action="store_true")
    p.add_argument("--drop-retr-after", type=int, metavar="N")
    p.add_argument("--idle-timeout", type=float, metavar="S")
    args = p.parse_args()

    with open(args.password_file, encoding="utf-8") as f:
        password = f.readline().rstrip("\r\n")

    log = EventLog(args.log)
    authorizer = RefusingAuthorizer() if args.refuse_login else DummyAuthorizer()
    authorizer.add_user(args.user, password, os.path.abspath(args.root),
                        perm="elradfmwMT")
    handler = make_handler(args, log)
    handler.authorizer = authorizer
    # Ephemeral ports of the client are fine for active mode on loopback.
    handler.permit_privileged_ports = False
    # pyftpdlib waits 3 s before answering a failed login; tests need not.
    handler.auth_failed_timeout = 0.1

    server = FTPServer((args.host, args.port), handler)
    port = server.socket.getsockname()[1]
    if args.port_file:
        tmp = args.port_file + ".tmp"
        with open(tmp, "w", encoding="utf-8") as f:
            f.write("%d\n" % port)
        os.replace(tmp, args.port_file)
    print("READY %d" % port, flush=True)
    # A bounded poll: the idle time-outs and the delayed closes are timers
    # of the loop, which an unbounded poll would only run on socket events.
    server.serve_forever(timeout=0.1, handle_exit=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
