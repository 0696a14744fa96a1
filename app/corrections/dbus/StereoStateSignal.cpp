/*
 * Sets the stereo-state hook to a function that builds a D-Bus signal with the agent's name as its
 * string argument and sends it on the session bus.
 */
#include "StereoStateSignal.h"

#include "libs/corrections/StereoStateHook.h"
#include "libs/metadata/StereoNotification.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>

namespace qb::corrections {

void installStereoStateChangedSignal()
{
    setStereoStateChangedHook([] {
        QDBusMessage signal =
            QDBusMessage::createSignal(stereo::kBusPath, stereo::kBusInterface, stereo::kStereoStateChanged);
        signal << QString(stereo::kAgentObject);
        QDBusConnection::sessionBus().send(signal);
    });
}

}  // namespace qb::corrections
