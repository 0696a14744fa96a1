#include "app/document/ZQSController.h"
