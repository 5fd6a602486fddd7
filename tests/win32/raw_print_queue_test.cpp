/*
 * Sends raw jobs through the Windows spooler and compares what comes out of the printer's port
 * with what went in. SetUp builds a queue whose port writes to the file named by output, the test
 * calls writeRawJob, and TearDown deletes the queue. The queue lives in the spooler and not in the
 * process, so it outlasts a run that stops halfway.
 */
#include "os/win32/raw_print_queue_win.h"
#include "win32_test_support.h"

#include <winspool.h>

namespace norvan::win32 {
namespace {

using testing::readFile;
using testing::TemporaryFolder;

wchar_t queueName[] = L"Cocina de pruebas ñ";
wchar_t driverName[] = L"Wine PostScript Driver";

void removeQueue() {
    // Deleting a queue needs more than the default access, so full access is requested on opening.
    PRINTER_DEFAULTSW access{nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE printer = nullptr;
    if (!OpenPrinterW(queueName, &printer, &access))
        return;
    DeletePrinter(printer);
    ClosePrinter(printer);
}

// A queue of Wine's PostScript driver on a pipe port: the spooler hands every job's bytes to a
// shell command, here one that writes them to a file.
class RawPrintQueueWin : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testing::wineVersion())
            GTEST_SKIP() << "the test queue goes on a pipe port, which only Wine's spooler offers";
        using UnixName = char*(CDECL*)(const wchar_t*);
        // Looked up at run time because only Wine's kernel32 exports it; linking to it would tie
        // the program to Wine.
        const FARPROC found = GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name");
        ASSERT_NE(found, nullptr);
        char* unixName = reinterpret_cast<UnixName>(reinterpret_cast<void*>(found))(output.c_str());
        ASSERT_NE(unixName, nullptr);
        std::wstring port = L"|cat > '";
        // Going through unsigned char stops sign extension: byte 0xC3 becomes 0x00C3, not 0xFFC3.
        for (const char* c = unixName; *c; ++c)
            port += static_cast<wchar_t>(static_cast<unsigned char>(*c));
        port += L"'";
        HeapFree(GetProcessHeap(), 0, unixName);

        wchar_t library[] = L"wineps.drv";
        wchar_t raw[] = L"RAW";
        DRIVER_INFO_3W driver{};
        driver.cVersion = 3;
        driver.pName = driverName;
        driver.pDriverPath = library;
        driver.pDataFile = library;
        driver.pConfigFile = library;
        driver.pDefaultDataType = raw;
        ASSERT_TRUE(AddPrinterDriverExW(nullptr, 3, reinterpret_cast<BYTE*>(&driver), APD_COPY_NEW_FILES))
            << GetLastError();

        // A queue left by an interrupted run would make AddPrinterW fail on the taken name.
        removeQueue();
        wchar_t processor[] = L"WinPrint";
        PRINTER_INFO_2W queue{};
        queue.pPrinterName = queueName;
        queue.pPortName = port.data();
        queue.pDriverName = driverName;
        queue.pPrintProcessor = processor;
        queue.pDatatype = raw;
        HANDLE added = AddPrinterW(nullptr, 2, reinterpret_cast<BYTE*>(&queue));
        ASSERT_NE(added, nullptr) << GetLastError();
        ClosePrinter(added);
    }

    void TearDown() override {
        // TearDown also runs after a skip in SetUp, so the check keeps it away from the spooler of
        // a real Windows.
        if (testing::wineVersion())
            removeQueue();
    }

    // Must stay declared before output, whose initializer uses it.
    TemporaryFolder folder;
    std::wstring output = folder.file(L"ticket.bin");
};

TEST_F(RawPrintQueueWin, EveryByteOfARawJobReachesThePrinter) {
    // Control codes, zero bytes and more than a pipe holds at once.
    std::string job = "\x1b@\x1b"
                      "a\x01"
                      "Mesa 4\n";
    // 7 shares no factor with 256, so every byte value turns up in each 256 steps. The loop stops
    // at 100000 bytes and the closing four make 100004.
    for (int i = 0; job.size() < 100000; ++i)
        job += static_cast<char>(i * 7 % 256);
    job += "\x1dV\x41\x03";

    ASSERT_EQ(writeRawJob(queueName, job.data(), job.size()), 0);
    std::string printed;
    // The file can fill after writeRawJob has returned, so it is polled for up to 100 × 50 ms, or
    // 5 seconds.
    for (int wait = 0; wait < 100 && printed.size() < job.size(); ++wait) {
        Sleep(50);
        printed = readFile(output);
    }
    EXPECT_EQ(printed.size(), job.size());
    // Compared as a bool so that a mismatch does not print both 100 KB strings.
    EXPECT_TRUE(printed == job);
}

TEST_F(RawPrintQueueWin, AMissingQueueIsRefusedBeforeAnyByte) {
    EXPECT_EQ(writeRawJob(L"Impresora que no existe", "x", 1), 1);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME));
    // The shell would create the file as soon as the port's command ran, so its absence shows that
    // no job got that far.
    EXPECT_EQ(readFile(output), "<missing>");
}

} // namespace
} // namespace norvan::win32
