#pragma once
// The setup command, the setup form's handlers and the progress windows' initialisation.
// The front ends build the windows and route their events here.

#include <cstddef>

#include "platform/ui.h"

// A form's text fields are read with a maximum count of 79: at most 78 characters. The batch
// form and the command line's user name and password keep the same limit.
inline constexpr int kFieldReadCount = 79;

// The setup command itself (RunSetup) is the main window's (app/main_window.h): it hands the
// preparing window to the exchange.

// Handlers of the setup form (dialog IDD_SETUP).
void SetupDialogInit(WindowRef dialog);    // WM_INITDIALOG
void SetupDialogOk(WindowRef dialog);      // a click on OK
void SetupDialogCancel(WindowRef dialog);  // Cancel or Escape
void UpdateOkButton(WindowRef dialog);     // every change of a field
int CheckLastOctet(WindowRef dialog);      // CheckLastOctetOf the new address
int CollectSetupForm(WindowRef dialog);
// The network rule of a camera behind a relay: the new address must lie in the relay's network
// (RelayNetworkOf, setup/camera_address.h); else IDS_OUTSIDE_RELAY_NETWORK names that network,
// and -1. 0 for a camera on the PC's own link or an address in the network.
int CheckRelayNetwork(WindowRef dialog);

// 1 the address is in use, 0 it is free, 2 no check could be made, 3 the program ended the wait
// (it is on its way out). The link asked is the one the selected device was heard on; the check
// runs beside the loop (ServeEventsUntil), the form disabled meanwhile.
int ProbeWithProgress(WindowRef dialog, const char* addressText);

// Initialisation of the two windows built from dialog IDD_PROGRESS.
void PreparingWindowInit(WindowRef window);
void ProbingWindowInit(WindowRef window);

// The fixed text shown when the reply timer cannot be armed.
inline constexpr char kSetTimerFailedText[] =
    "It failed in execution of SetTimer(). \nThis program is stopped. Sorry.";

// --- The form's checks, for every form that takes an address and credentials ---
// The address in field `addressId`: a last part of 0 is refused with IDS_NETWORK_ADDRESS, of 255
// with IDS_BROADCAST_ADDRESS (each a box owned by the dialog); -1 then, else 0.
int CheckLastOctetOf(WindowRef dialog, int addressId);
// The user name and the password together at most 49 characters, else IDS_CREDENTIALS_TOO_LONG
// and -1.
int CheckCredentialLengthOf(WindowRef dialog, int userNameId, int passwordId);
// True when OK may be enabled: all three fields filled, the address's first and last part not
// written as "0".
bool FieldsAllowOk(WindowRef dialog, int addressId, int userNameId, int passwordId);
// Loads string `id`, puts `address` in the place of its "%s" and shows it; gives the button
// that closed the box.
MessageAnswer ShowAddressMessage(WindowRef owner, int id, const char* address, MessageKind kind);
