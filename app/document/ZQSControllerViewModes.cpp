// The edit room's view modes: the picture outputs of the player view and of a second screen.
#include "app/document/ZQSController.h"
