// pending_script_setup.cpp: placeholder until the script interpreter lands;
// then the entry point's script variable and native functions are defined
// in their own file and this one goes.
#include "host/entry_script_setup.hpp"

void prepare_entry_script() {}
