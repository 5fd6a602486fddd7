/*
 * Stands in for the main screen so that features can run without a window. Operations work on the
 * real store passed in, while what would be shown ends up in public lists and counters for the
 * test to read. The public flags, the screen data and the sheet answer are set by the test and
 * steer what the feature is told. QCoro tasks start at once, so an override that awaits nothing
 * has finished when its call returns.
 */
#pragma once

#include "data/store/pos_store.h"
#include "domain/pos_exception.h"
#include "presentation/prompts.h"
#include "presentation/shell/main_context.h"
#include "presentation/shell/main_features.h"
#include "presentation/shell/main_screen_data.h"
#include "presentation/shell/sheet.h"
#include "presentation/window/navigator_service_host.h"
#include "services/printing/print_service.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <utility>
#include <vector>

namespace norvan::test {

// A main screen without one: actions run at once, pages and sheets are recorded by object name
// and closed (a sheet answers `sheetAnswer`), reloads are counted and messages kept. The screen
// data is `screenData`, as a test sets it.
class ScriptedMainContext : public MainContext {
public:
    // The store and the prompts are kept by reference and must outlive the context.
    ScriptedMainContext(PosStore& store, Prompts& prompts)
        : m_store(store), m_prompts(prompts), m_host(prompts) {}

    PosStore& store() const override { return m_store; }
    Prompts& prompts() const override { return m_prompts; }
    PosPrintService& printService() override { return m_printService; }
    ServiceHost& serviceHost() override { return m_host; }
    // Counts the attempt before running it, so refused operations are in `acts` too. A
    // PosException becomes a failure message and ends the act, with no success text and no reload.
    // Other exceptions pass on to whoever awaits the task.
    QCoro::Task<void> act(Operation operation, ActOptions options = {}) override {
        ++acts;
        try {
            co_await operation(nullptr);
        } catch (const PosException& refusal) {
            message(refusal.message(), true);
            co_return;
        }
        // The success text goes to exactly one list: `toasts` if it is to be shown aloud, else
        // `messages`.
        if (options.success)
            (options.successAloud ? toasts : messages).append(*options.success);
        if (options.reloadAfter)
            ++reloads;
    }
    // Takes ownership of the page. It is deleted before the task completes, so neither the caller
    // nor `pageShown` may keep the pointer. Coming back from a page counts as a reload.
    QCoro::Task<void> openPage(QWidget* page) override {
        pages.append(page->objectName());
        // A test that looks at the page takes it here; it is closed at the return.
        if (pageShown)
            pageShown(page);
        delete page;
        ++reloads;
        co_return;
    }
    // The sheet is deleted unseen, and `sheetAnswer` is returned whichever sheet it was. Set it
    // before the feature runs; left alone, it is an invalid QVariant.
    QCoro::Task<QVariant> openSheet(Sheet* sheet) override {
        sheets.append(sheet->objectName());
        delete sheet;
        co_return sheetAnswer;
    }
    bool canOpenSheets() const override { return true; }
    QCoro::Task<void> reload(bool) override {
        ++reloads;
        co_return;
    }
    void message(const QString& text, bool failed = false, int = 4000) override {
        (failed ? failures : messages).append(text);
    }
    // Failure takes precedence: a notice that is both failed and aloud lands in `failures`.
    void notify(const Notice& notice) override {
        (notice.failed ? failures : notice.aloud ? toasts : messages).append(notice.text);
    }
    QString accessKey() const override { return m_store.accessKey(); }
    bool busy() const override { return isBusy; }
    bool exiting() const override { return isExiting; }
    // Follows the store's real session, unlike the busy, exiting and locked states, which are
    // plain flags.
    bool signedIn() const override { return m_store.session().actor.has_value(); }
    // Answers for every place alike, as `allows` does, and records no refusal.
    bool mayOpenOrTell(RoutePlace, const QString&) override { return mayOpen; }
    QCoro::Task<void> restartWith(QString path) override {
        restarts.append(path);
        co_return;
    }
    bool locked() const override { return isLocked; }
    QObject* lifetime() override { return &m_lifetime; }
    const MainScreenData& data() const override { return screenData; }
    // The receiver is held in a QPointer, which turns null when the object is destroyed. Slots
    // stay in the list and are skipped from then on. They run only when the test calls
    // `notifyChanged`; a counted reload does not trigger them.
    void onChanged(QObject* receiver, std::function<void()> slot) override {
        m_changeSlots.emplace_back(receiver, std::move(slot));
    }
    // What `onChanged` promised: each slot whose receiver still lives runs.
    void notifyChanged() override {
        for (const auto& [receiver, slot] : m_changeSlots) {
            if (receiver)
                slot();
        }
    }
    QCoro::Task<void> goSection(QString name) override {
        sections.append(name);
        co_return;
    }
    QCoro::Task<void> adminLogin() override {
        ++adminLogins;
        co_return;
    }
    MainFeatures& features() override { return m_features; }
    bool allows(RoutePlace, const QString&) const override { return mayOpen; }

    bool isBusy = false;
    bool isExiting = false;
    bool isLocked = false;
    bool mayOpen = true;
    MainScreenData screenData;
    QVariant sheetAnswer;
    // Called with the page still alive, after its name is recorded. Left empty, pages are closed
    // unseen.
    std::function<void(QWidget* page)> pageShown;
    int acts = 0;
    // Sums three sources: acts that ask for a reload, closed pages and direct calls to `reload`.
    int reloads = 0;
    QStringList pages;
    QStringList sheets;
    QStringList messages;
    QStringList toasts; // successes to be read in words
    QStringList failures;
    QStringList restarts;
    QStringList sections;
    int adminLogins = 0;

private:
    PosStore& m_store;
    Prompts& m_prompts;
    NavigatorServiceHost m_host;
    PosPrintService m_printService{PrintServiceOptions{}};
    QObject m_lifetime;
    MainFeatures m_features;
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> m_changeSlots;
};

} // namespace norvan::test
