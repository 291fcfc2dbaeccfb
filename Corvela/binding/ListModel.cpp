#include "binding/ListModel.h"
