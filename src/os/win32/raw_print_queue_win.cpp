/*
 * Sends one block of bytes to a Windows printer as a single raw document. The calls nest: open the
 * printer, start the document, start the page, write, then end each in reverse. Once the document
 * has started, later failures still go through EndDocPrinter and are reported as 2.
 */
#include "os/win32/raw_print_queue_win.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef UNICODE
#define UNICODE
#endif
#include <windows.h>
#include <winspool.h>

#include <limits>
#include <vector>

namespace norvan::win32 {

namespace {

// ClosePrinter after every successful open, also when a later step throws.
class PrinterHandle {
public:
    explicit PrinterHandle(HANDLE handle) : m_handle(handle) {}
    ~PrinterHandle() { ClosePrinter(m_handle); }
    // A copy would close the same handle twice.
    PrinterHandle(const PrinterHandle&) = delete;
    PrinterHandle& operator=(const PrinterHandle&) = delete;
    HANDLE get() const { return m_handle; }

private:
    HANDLE m_handle;
};

} // namespace

int writeRawJob(const std::wstring& queueName, const char* data, std::size_t length) {
    // OpenPrinterW takes a non-const pointer, so the name is copied into a writable buffer with
    // its own terminator.
    std::vector<wchar_t> name(queueName.begin(), queueName.end());
    name.push_back(L'\0');
    HANDLE raw = nullptr;
    if (!OpenPrinterW(name.data(), &raw, nullptr))
        return 1;
    PrinterHandle printer(raw);

    wchar_t documentName[] = L"Norvan Vantela";
    wchar_t dataType[] = L"RAW";
    DOC_INFO_1W info{documentName, nullptr, dataType};
    if (StartDocPrinterW(printer.get(), 1, reinterpret_cast<LPBYTE>(&info)) == 0)
        return 1;

    // Stays false if the page cannot be started or the length does not fit.
    bool complete = false;
    if (StartPagePrinter(printer.get())) {
        // WritePrinter takes a DWORD length: a larger job cannot be handed over whole.
        if (length <= std::numeric_limits<DWORD>::max()) {
            // A successful call can still report fewer bytes, so written must equal the whole
            // size.
            std::vector<char> buffer(data, data + length);
            DWORD written = 0;
            complete =
                WritePrinter(printer.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &written) &&
                written == buffer.size();
        }
        if (!EndPagePrinter(printer.get()))
            complete = false;
    }
    if (!EndDocPrinter(printer.get()))
        return 2;
    return complete ? 0 : 2;
}

} // namespace norvan::win32
