/*
 * Turns a build macro into the address constant; compilation stops when the macro is undefined.
 */
#include "context/app_address.hpp"

#ifndef TAVRINO_APP_ADDRESS_VALUE
#error "TAVRINO_APP_ADDRESS_VALUE must be defined by the program target"
#endif

namespace tavrino::context {

const std::string_view APP_ADDRESS = TAVRINO_APP_ADDRESS_VALUE;

}  // namespace tavrino::context
