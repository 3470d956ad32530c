// The plug-in of the first-use unload tests: it links the fixture client library and makes one
// client, which starts the client's units on first use.
#include "tests/base/model/unload/first_use_client.h"

extern "C" __attribute__((visibility("default"))) void orvo_first_use_plugin_run() {
  orvo::first_use_fixture::TFirstUseClient client;
}
