#pragma once
// The network clients: every family's header. Exports keep the system's
// names with C++ linkage, like the base library's.
#include "tfwire/zwerror.h"
#include "tfwire/http.h"
#include "tfwire/httpex.h"
#include "tfwire/ftp.h"
#include "tfwire/ftpex.h"
#include "tfwire/socket.h"
#include "tfwire/pop3.h"
#include "tfwire/smtp2.h"
#include "tfwire/ras.h"
#include "tfwire/wslog.h"
