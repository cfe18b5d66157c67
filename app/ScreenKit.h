// Everything a screen builds on, by concept; a new screen includes this and
// needs nothing else:
//
//  * ScreenSeam.h: the one door to what blocks or leaves the process, and
//    how screens are owned, centred and shown.
//  * ErrorDisplay.h: Guard / Connect run a handler so that no exception
//    reaches Qt's event loop, and the default error display's wording.
//  * Busy.h: every request of every window runs through Busy, on a worker
//    thread while the windows keep painting (RequestRunner.h).
//  * Conversions.h: money, dates, whole numbers and enumerations between the
//    client's types and the operator's texts.
//  * ScreenForm.h: TScreenForm, the base of every working screen, and the
//    window title.
//  * ListScreen.h: the list screens' top panel, filter and status bar.
//  * ScreenWidgets.h: small widgets and the application's pictures.
//  * AppConfig.h: config.ini and the API roots every new TQDAsaas uses.
//
// The grid and its in-memory table live in DataGrid.h.
#pragma once

#include "AppConfig.h"
#include "Busy.h"
#include "Conversions.h"
#include "ErrorDisplay.h"
#include "ListScreen.h"
#include "QDAsaas.h"
#include "QDAsaasTypes.h"
#include "RequestRunner.h"
#include "ScreenForm.h"
#include "ScreenSeam.h"
#include "ScreenWidgets.h"
