#pragma once

#include <QString>

#include <memory>
#include <stdexcept>

namespace tavo::vpn {

// A library opened with dlopen; the handle is closed when the last owner lets go, but the library
// itself stays loaded for the rest of the process.
class DynamicLibrary {
public:
    // Throws std::runtime_error with dlerror()'s text when the library cannot be opened.
    static std::shared_ptr<DynamicLibrary> open(const QString& name);

    ~DynamicLibrary();
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;

    // The symbol's address; throws std::runtime_error when the library lacks it.
    void* symbol(const char* name) const;
    const QString& name() const { return name_; }

private:
    DynamicLibrary(void* handle, QString name) : handle_(handle), name_(std::move(name)) {}

    void* handle_;
    QString name_;
};

// A symbol among the process's global symbols (the executable and the libraries it linked);
// nullptr when there is none.
void* globalSymbol(const char* name);

} // namespace tavo::vpn
