#pragma once

#include "QtXConnection.h"

#include <cstdlib>
#include <xcb/xcb.h>

namespace brv::test {

// Returns once the X server has handled every request Qt has made so far, as it will have by the time a
// person acts on what the program shows: whatever another program does next comes after them.
inline void waitForQtRequests() {
    xcb_connection_t* connection = QtXConnection();
    if (!connection)
        return;
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

} // namespace brv::test
