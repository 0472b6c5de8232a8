// Child process for the guard tests: takes the name, says so on stdout, and
// keeps it until its standard input closes (or until it is killed).
#include <cstdio>
#include <iostream>
#include <string>

#include "platform/instance/SingleInstance.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  platform::SingleInstance guard(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]));
  if (!guard.TryAcquire()) {
    std::cout << "refused " << guard.ErrorText().toStdString() << std::endl;
    return 1;
  }
  std::cout << "held" << std::endl;
  std::string line;
  while (std::getline(std::cin, line)) {
  }
  return 0;
}
