#ifndef ZYN_VIZ_DDS_RELEASE_GUARD_H
#define ZYN_VIZ_DDS_RELEASE_GUARD_H

// Gives up one reference on a component when the scope ends, so that every
// path out of a save releases the generator and temporary images it made.
template <class T>
class ZYNVizDDSReleaseGuard {
public:
    explicit ZYNVizDDSReleaseGuard(T* object) : m_object(object) {}
    ~ZYNVizDDSReleaseGuard() {
        if (m_object) m_object->Release();
    }
    ZYNVizDDSReleaseGuard(const ZYNVizDDSReleaseGuard&) = delete;
    ZYNVizDDSReleaseGuard& operator=(const ZYNVizDDSReleaseGuard&) = delete;

    T* get() const { return m_object; }
    T* operator->() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }

private:
    T* m_object;
};

#endif
