// The project window's delegate: resize, close, activation and screen changes.
#include "app/document/ZQSController.h"
