#include "ParDef.h"
