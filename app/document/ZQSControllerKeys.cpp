// Keys and mouse events the viewers pass on, and the full-screen overlays.
#include "app/document/ZQSController.h"
