#include "DocumentFixture.h"
