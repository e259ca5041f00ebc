// pool_wake_up.hpp: what waking the band pool costs a call on this machine,
// for the rules that decide whether a job is worth helpers: a call of six
// empty bands after an idle millisecond, when the workers sleep. It is timed
// five times the first time it is asked for, which holds the asking thread
// about 6 ms once, and the median is kept. It must first be asked outside
// any block (the blits ask from the script's thread): inside one, a call's
// blocks all run on its own thread and no wake-up would be timed.
#pragma once

// Picoseconds; 0 on a machine of one hardware thread.
double pool_wake_up_ps();
