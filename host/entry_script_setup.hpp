// entry_script_setup.hpp: what main puts into the script engine before the
// bootstrap runs: the variable testvar and four native script functions.
#pragma once

void prepare_entry_script();
