// unixODBC's headers stand alone.
#pragma once

#include <sql.h>
#include <sqlext.h>
