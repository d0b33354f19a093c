// A platform header that reaches up into the register: the layer check must refuse it.
#include "register/RegisterApi.h"
