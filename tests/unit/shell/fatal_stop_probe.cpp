// Ends the process through fatal_stop, for fatal_stop_check.py, which looks
// for the report's source position on the line of the call below.

#include "platform/process.hpp"
#include "shell/fatal_stop.hpp"

int main() {
    tavrino::platform::name_main_thread();
    tavrino::shell::fatal_stop("the probe stops here");
}
