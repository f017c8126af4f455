// The application address the benchmark's context record is built with.
#define TAVRINO_APP_ADDRESS_VALUE "https://tavrino.kuvbrenta.com"
#include "context/app_address.inc"
