// The printing half of Windows as the engine calls it: the default printer
// named by the WIN.INI "device" entry, the spooler's printer handles and
// document settings, and printer DCs whose pages become PDF pages (cairo).
//
// Where pages go. A finished document is one PDF. When the system has a
// CUPS default destination it is handed to CUPS (cupsPrintFile); otherwise
// the PDF is kept in a "Prints" folder beside config.ini (the folder
// ORVEX_HOME names, else the executable's), named "<document> <date>
// <time>.pdf" (a number is added when that name is taken), and its path is
// reported. A document is written to a temporary file in that folder and
// renamed into place only once complete.
//
// Environment (read by this library only):
//   ORVEX_PRINT_DIR     keep PDFs in this folder and never consult CUPS; the
//                       tests set it so that nothing reaches a real printer.
//   ORVEX_PRINT_DEVICE  stands for the WIN.INI "device" entry itself.
//
// The answer to GetProfileStringA("windows", "device") is "<dest>,cups,<dest>"
// for the CUPS default destination, else "PDF,pdf,FILE:". The driver
// "pdf-textonly" makes a PDF printer that declares no bitmap capability
// (RASTERCAPS 0), as a text-only driver does.
//
// Page device. A4 (210 x 297 mm), portrait unless the DEVMODE asks for
// landscape, at a resolution set by the print quality: DMRES_HIGH 600 dpi,
// DMRES_MEDIUM 300 dpi (2480 x 3508 device pixels), DMRES_LOW 150, DMRES_DRAFT
// 75; a positive quality is taken as dots per inch (72 to 1200). Text is
// real PDF text in the face file the font came from; pictures are images.
// With DMCOLOR_MONOCHROME everything is drawn in grey.
//
// Reports (the kept PDF's path, a document that could not be written or
// submitted) go, one line each, to the message sink, else to
// OutputDebugStringA. Main thread only.
#pragma once

#include "platform/gdi/gdi.h"
#include "platform/win32/msgbox.h"  // IDOK
#include "platform/win32/win32.h"

struct DEVMODEA {
  char dmDeviceName[32];
  WORD dmSpecVersion;
  WORD dmDriverVersion;
  WORD dmSize;
  WORD dmDriverExtra;
  DWORD dmFields;
  short dmOrientation;
  short dmPaperSize;
  short dmPaperLength;
  short dmPaperWidth;
  short dmScale;
  short dmCopies;
  short dmDefaultSource;
  short dmPrintQuality;
  short dmColor;
  short dmDuplex;
  short dmYResolution;
  short dmTTOption;
  short dmCollate;
};

struct DOCINFOA {
  int cbSize;
  LPCSTR lpszDocName;
  LPCSTR lpszOutput;
  LPCSTR lpszDatatype;
  DWORD fwType;
};

constexpr DWORD DM_ORIENTATION = 0x00000001;
constexpr DWORD DM_PRINTQUALITY = 0x00000400;
constexpr DWORD DM_COLOR = 0x00000800;
constexpr short DMORIENT_PORTRAIT = 1;
constexpr short DMORIENT_LANDSCAPE = 2;
constexpr short DMCOLOR_MONOCHROME = 1;
constexpr short DMCOLOR_COLOR = 2;
constexpr short DMRES_DRAFT = -1;
constexpr short DMRES_LOW = -2;
constexpr short DMRES_MEDIUM = -3;
constexpr short DMRES_HIGH = -4;
constexpr DWORD DM_OUT_BUFFER = 2;
constexpr DWORD DM_IN_BUFFER = 8;

constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int RASTERCAPS = 38;
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;
constexpr int RC_BITBLT = 0x0001;
constexpr int RC_STRETCHBLT = 0x0800;
constexpr int RC_STRETCHDIB = 0x2000;
constexpr int SP_ERROR = -1;

// WIN.INI: only section "windows", key "device" has an answer (above); every
// other key gives the default. Returns the length copied (cut to size - 1).
DWORD GetProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, DWORD size);

// Opens the printer of that name ("PDF", or a CUPS destination while
// ORVEX_PRINT_DIR is not set). FALSE for an unknown name.
BOOL OpenPrinterA(LPSTR name, HANDLE* printer, void* defaults);
BOOL ClosePrinter(HANDLE printer);
// Mode 0: the DEVMODE size. DM_OUT_BUFFER: writes the printer's settings
// (portrait, colour, DMRES_MEDIUM) into `out`, with DM_IN_BUFFER those of
// `in` named by its dmFields first merged in; IDOK (1). -1 for an unknown
// printer or a missing buffer.
LONG DocumentPropertiesA(HWND window, HANDLE printer, LPSTR device, DEVMODEA* out, DEVMODEA* in, DWORD mode);
// A printer DC for the driver "pdf", "pdf-textonly" or "cups"; null for
// another driver or a bad DEVMODE. DeleteDC deletes it (abandoning a
// document still open).
HDC CreateDCA(LPCSTR driver, LPCSTR device, LPCSTR port, const DEVMODEA* settings);
// HORZRES, VERTRES, LOGPIXELSX/Y and RASTERCAPS of a printer DC; 0 for any
// other index or DC.
int GetDeviceCaps(HDC dc, int index);

// A positive job number, or SP_ERROR (the folder or the temporary file
// cannot be made, or a document is already open).
int StartDocA(HDC dc, const DOCINFOA* info);
// Positive on success. Drawing outside a page is ignored.
int StartPage(HDC dc);
int EndPage(HDC dc);
// Finishes the PDF and keeps or submits it; SP_ERROR when it could not be
// written whole or submitted: nothing is then left under the final name.
int EndDoc(HDC dc);
int AbortDoc(HDC dc);

namespace print {
using MessageSink = void (*)(const char* line);
// Where reports go; null puts them back on OutputDebugStringA.
void SetMessageSink(MessageSink sink);
}  // namespace print
