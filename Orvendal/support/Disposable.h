#pragma once

namespace Orvendal {

// The disposal pattern of the model classes: one cleanup body, run at most once, whether reached by an
// explicit Dispose() or by destruction without one.
class Disposable {
public:
    void Dispose() { DisposeOnce(true); }

    Disposable(const Disposable&) = delete;
    Disposable& operator=(const Disposable&) = delete;

protected:
    Disposable() = default;
    ~Disposable() = default;

    virtual void InternalDispose(bool Disposing) = 0;

    // Each class's destructor calls DisposeOnce(false) itself: by the time this base's destructor runs, the
    // derived body is gone. The flag is set first so that a body re-entered through its owner runs once.
    void DisposeOnce(bool Disposing)
    {
        if (m_IsDisposed)
            return;
        m_IsDisposed = true;
        InternalDispose(Disposing);
    }

    bool m_IsDisposed = false;
};

} // namespace Orvendal
