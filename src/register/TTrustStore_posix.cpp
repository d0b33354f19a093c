#include "register/TTrustStore.h"

// The programs here trust the system's bundle, which libcurl reads itself.
int TTrustStore::addSystemStore() { return 0; }
