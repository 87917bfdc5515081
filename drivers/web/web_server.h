// The web driver's HTTP server on 127.0.0.1: it serves the page, the published picture and the
// event stream from the shared record (drivers/web/web_shared.h) and puts the page's keys there.
// Called from the main thread only.
#pragma once

#include <string>

// Makes the run's token (256 bits from getrandom) and starts serving on 127.0.0.1 port `wanted`
// (0: any free port) on threads of its own. Ends the run with a message and status 1 when no
// random numbers or no port can be had. When the server stops by itself, it sets
// web_shared.server_failed.
void web_server_start(int wanted);

// The port listened on and the run's token (hexadecimal), once web_server_start returned.
int web_server_port();
const std::string& web_server_token();

// Stops the server, and no connection can hold it up: no request is read any more, the answers
// under way have a moment to go out, then every connection still open is shut down and every
// thread joined. Nothing when it is not running; again after that, nothing.
void web_server_stop();
