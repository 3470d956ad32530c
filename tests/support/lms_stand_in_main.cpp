// The loopback stand-in of the File Transfer and Bulk Data Exchange services as a program, for
// measurements that must not count the stand-in's work in the measuring process. It prints
// "port <n>" on a line of its own once it listens on 127.0.0.1, serves until its standard input
// closes, and keeps no request bodies. With the argument "--keep-archives" uploads are kept as
// they come and unzipped only when their job starts.
#include <cstdio>
#include <cstring>

#include "tests/support/http_test_server.h"
#include "tests/support/lms_stand_in.h"

int main(int argc, char** argv) {
  using namespace orvo::testing;
  bool unzip = !(argc > 1 && std::strcmp(argv[1], "--keep-archives") == 0);
  LmsStandIn lms(unzip);
  HttpTestServer server;
  server.SetKeepBodies(false);
  lms.Install(server);
  std::printf("port %u\n", static_cast<unsigned>(server.port()));
  std::fflush(stdout);
  char buffer[256];
  while (std::fread(buffer, 1, sizeof buffer, stdin) > 0) {
  }
  server.Stop();
  return 0;
}
