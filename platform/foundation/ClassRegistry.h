#pragma once
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace fnd {

// Class lookup by name: a host registers what it provides; a lookup of an unregistered name
// gives none. Any thread.
class ClassRegistry {
public:
    static ClassRegistry& shared();
    void registerClass(const std::string& name, std::shared_ptr<void> classObject);
    void unregisterClass(const std::string& name);
    std::shared_ptr<void> classNamed(const std::string& name) const;
    void reset();

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::shared_ptr<void>> classes_;
};

// The platform's NSClassFromString.
inline std::shared_ptr<void> classFromString(const std::string& name) {
    return ClassRegistry::shared().classNamed(name);
}

}  // namespace fnd
