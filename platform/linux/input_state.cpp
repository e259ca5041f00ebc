// input_state.cpp: the input state that Metal.updateInput publishes and the
// API registration reads for the initial key and mouse globals.
#include "platform/platform_api.hpp"

int32_t mousex = -1, mousey = -1;
bool keyreturn, keyup, keydown, keyleft, keyright;
bool keya, keyb, keyc, keyd, keye, keyf, keyg, keyh, keyi, keyj, keyk, keyl, keym, keyn, keyo,
    keyp, keyq, keyr, keys, keyt, keyu, keyv, keyw, keyx, keyy, keyz;
bool key1, key2, key3, key4, key5, key6, key7, key8, key9, key0;
bool keyback, keydelete, keyspace;
