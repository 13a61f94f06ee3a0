// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <typeindex>

namespace talvane {

// Implemented by windows that own record cursors: the registry opens them right after the
// window's load step (its constructor), so what the load step writes into bound controls is
// overwritten by the first row.
class CursorOwner {
public:
    CursorOwner() = default;
    CursorOwner(const CursorOwner&) = delete;
    CursorOwner& operator=(const CursorOwner&) = delete;
    CursorOwner(CursorOwner&&) = delete;
    CursorOwner& operator=(CursorOwner&&) = delete;
    virtual ~CursorOwner() = default;
    virtual void openCursors() = 0;
    // Closes the cursors as unloading the window does, writing what they keep pending; the
    // window itself stays (the program is ending).
    virtual void closeCursors() = 0;
    // Writes pending edits that closing the window would keep; the cursors stay open.
    virtual void writePendingEdits() {}
};

// Every window of the program exists at most once. get<T>() loads a window on first reference
// (constructs it, then opens its cursors) without showing it. Closing a window with its close box
// unloads and destroys it, so the next reference loads it afresh.
class FormRegistry {
public:
    template <class T> T* get()
    {
        QPointer<QWidget>& slot = m_forms[std::type_index{typeid(T)}];
        if (!loaded(std::type_index{typeid(T)})) {
            auto* window = new T();
            window->setAttribute(Qt::WA_DeleteOnClose);
            slot = window;
            watch(window);
            if constexpr (std::is_base_of_v<CursorOwner, T>)
                static_cast<CursorOwner*>(window)->openCursors();
        }
        return static_cast<T*>(slot.data());
    }

    // The window when it is loaded, nullptr otherwise; never loads it.
    template <class T> T* find() const
    {
        return static_cast<T*>(loaded(std::type_index{typeid(T)}));
    }

    // Loads the window when needed, shows it modeless and brings it forward.
    template <class T> T* show()
    {
        T* window = get<T>();
        window->show();
        window->raise();
        window->activateWindow();
        return window;
    }

    // Ends the program at once: no unload handler runs and no cursor writes.
    void endProgram();
    bool isEnding() const { return m_ending; }

    // Ends the program with nobody there to answer (a signal, the session going away): from now
    // on nothing is asked (see setNobodyToAsk), and every event loop returns, those of open
    // dialogs first, so that the code waiting on a dialog or a long task finishes before any
    // window goes away. unloadAll() then writes the pending edits.
    void endUnattended();
    // For the end of the program, once its event loop has returned: the windows still loaded
    // are unloaded without a question, their cursors writing their pending edits as closing the
    // windows would, and then destroyed. Nothing is left to do when the program ended normally.
    void unloadAll();
    // Closes the cursors of every loaded window, writing their pending edits, and leaves the
    // windows as they are; nothing is asked. For a process that ends without returning to its
    // event loop (the X server went away).
    void closeAllCursors();
    // Writes the pending edits of every loaded window without asking anything; the windows go
    // on (the session manager asks for this before it may end the session).
    void writePendingEdits();

    // Goes back to the program's first window once the current event is handled: every loaded
    // window is destroyed without running unload handlers or writing, then the start hook runs
    // (after the records were replaced by a restore).
    void returnToStart();
    void setStartHook(std::function<void()> hook) { m_startHook = std::move(hook); }

    // Destroys every loaded window without running unload handlers (tests use it between cases).
    void discardAll();
    // Replaces what endProgram() does after discarding the windows (tests).
    void setExitHook(std::function<void()> hook) { m_exitHook = std::move(hook); }
    void resetEnding();

    // The program ends when a window goes away and no window of it is left on screen.
    void setEndWhenNoWindowVisible(bool enabled) { m_endWhenNoneVisible = enabled; }

private:
    // The loaded window of a type; nullptr when none is, or when it was closed and only waits
    // for its deletion.
    QWidget* loaded(std::type_index type) const;
    void watch(QWidget* window);
    void endIfNoWindowVisible();
    void exitNow();
    QList<CursorOwner*> cursorOwners() const;

    QHash<std::type_index, QPointer<QWidget>> m_forms;
    QPointer<QObject> m_closeWatcher; // notes which windows are closing; made at the first load
    bool m_ending = false;
    bool m_unattended = false;
    std::function<void()> m_exitHook;
    std::function<void()> m_startHook;
    bool m_endWhenNoneVisible = false;
    bool m_discarding = false;
};

FormRegistry& forms();

} // namespace talvane
