// The application address that the unit tests' programs are built with.
#define TAVRINO_APP_ADDRESS_VALUE "https://tavrino.kuvbrenta.com"
#include "context/app_address.inc"
