#pragma once

#include <string>

namespace Brannor::Velk {

// Records the messages between the parts of the system for a sequence diagram.
class ISequenceDiagramLogger {
public:
    virtual ~ISequenceDiagramLogger() = default;
    virtual void start(const std::string& title) = 0;
    virtual void stop() = 0;
    virtual void participant(const std::string& name) = 0;
    virtual void message(const std::string& from, const std::string& to, const std::string& text) = 0;
    virtual void reply(const std::string& from, const std::string& to, const std::string& text) = 0;
    virtual void note(const std::string& over, const std::string& text) = 0;
    virtual void divider(const std::string& text) = 0;
};

// The logger the service keeps: it records nothing.
class NullSequenceDiagramLogger final : public ISequenceDiagramLogger {
public:
    void start(const std::string&) override {}
    void stop() override {}
    void participant(const std::string&) override {}
    void message(const std::string&, const std::string&, const std::string&) override {}
    void reply(const std::string&, const std::string&, const std::string&) override {}
    void note(const std::string&, const std::string&) override {}
    void divider(const std::string&) override {}
};

}  // namespace Brannor::Velk
