// The ordered signal log; see signallog.h. Like QSignalSpy it connects each watched signal to a
// receiver method index that exists only in the receiver's own qt_metacall, so any signature
// can be logged without moc.
#include "support/signallog.h"

#include <QByteArray>
#include <QMetaMethod>
#include <QMetaObject>
#include <QMetaType>
#include <QObject>
#include <gtest/gtest.h>

#include <charconv>
#include <dlfcn.h>
#include <utility>

namespace {

// Without a precision, to_chars writes the shortest text that reads back to the same value of that
// type. Hence the template: 0.1f gives "0.1" as a float, but would give a long tail of digits once
// widened to double. The buffer has ample room for either type.
template <typename Real> std::string realText(Real v) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
    return std::string(buffer, result.ptr);
}

// The type id decides how the untyped pointer is read. Types outside the list are logged by name
// alone, so a QString argument shows as "QString" whatever its text.
std::string argumentText(int type, const QByteArray& typeName, const void* data) {
    switch (type) {
    case QMetaType::Bool:
        return *static_cast<const bool*>(data) ? "true" : "false";
    case QMetaType::Int:
        return std::to_string(*static_cast<const int*>(data));
    case QMetaType::UInt:
        return std::to_string(*static_cast<const unsigned*>(data));
    case QMetaType::LongLong:
        return std::to_string(*static_cast<const qlonglong*>(data));
    case QMetaType::ULongLong:
        return std::to_string(*static_cast<const qulonglong*>(data));
    case QMetaType::Double:
        return realText(*static_cast<const double*>(data));
    case QMetaType::Float:
        return realText(*static_cast<const float*>(data));
    default:
        return typeName.toStdString();
    }
}

// An enum that the signal's class declares with Q_ENUM, by its key ("TOOLS_CONTROL_GRID"); empty
// for any other type.
std::string enumText(const QMetaObject* meta, const QByteArray& typeName, const void* data) {
    if (!meta) return {};
    // Enumerators are looked up by their bare name, so the scope goes first: "Grid::Mode" becomes
    // "Mode".
    const int colon = typeName.lastIndexOf("::");
    const QByteArray name = colon < 0 ? typeName : typeName.mid(colon + 2);
    const int index = meta->indexOfEnumerator(name.constData());
    if (index < 0) return {};
    // Reads the enum as an int, so it must have an int's size.
    const int value = *static_cast<const int*>(data);
    const char* key = meta->enumerator(index).valueToKey(value);
    // A value without a key is logged as its number.
    return key ? std::string(key) : std::to_string(value);
}

// Qt's own meta-objects live in Qt's shared libraries; the project's are linked statically
// into the test executable.
bool isQtClass(const QMetaObject* meta) {
    // dladdr tells which loaded binary holds the meta-object's address; the file name then
    // decides.
    Dl_info info;
    if (!dladdr(static_cast<const void*>(meta), &info) || !info.dli_fname) return false;
    return std::string(info.dli_fname).find("libQt5") != std::string::npos;
}

} // namespace

// The receiving end of every watched connection. It declares no slots and has no Q_OBJECT; each
// watched signal gets a method index just past QObject's own, and qt_metacall turns that index
// back into a position in watched_.
class SignalLogReceiver : public QObject {
public:
    explicit SignalLogReceiver(SignalLog* log) : log_(log) {}

    bool connectSignal(QObject* object, const std::string& name, const QMetaMethod& signal) {
        // The n-th watched signal gets the n-th index after QObject's methods. The entry is
        // appended only once the connection stands, so a failed one leaves no gap between indices
        // and positions.
        const int slot = QObject::staticMetaObject.methodCount() + int(watched_.size());
        // Direct, so the entry is made during the emission: the order of the log is the order of
        // emission, and the argument pointers are still valid.
        if (!QMetaObject::connect(object, signal.methodIndex(), this, slot, Qt::DirectConnection))
            return false;
        watched_.push_back(Watched{name, signal});
        return true;
    }

    int qt_metacall(QMetaObject::Call call, int id, void** arguments) override {
        // QObject handles its own methods and takes their count off the id. If it has 5, the third
        // watched signal was connected as 7 and arrives here as 2; a negative id is already dealt
        // with.
        id = QObject::qt_metacall(call, id, arguments);
        if (id < 0 || call != QMetaObject::InvokeMetaMethod) return id;
        if (id < int(watched_.size())) {
            const Watched& w = watched_[std::size_t(id)];
            std::string entry = w.name + '.' + w.signal.name().toStdString() + '(';
            const QList<QByteArray> typeNames = w.signal.parameterTypes();
            for (int i = 0; i < w.signal.parameterCount(); ++i) {
                if (i > 0) entry += ", ";
                // arguments[0] is the place for a return value, so parameter i is at i + 1. The
                // enum's key is tried first, and the plain text only when there is none.
                const std::string key =
                    enumText(w.signal.enclosingMetaObject(), typeNames.at(i), arguments[i + 1]);
                entry += !key.empty() ? key
                                      : argumentText(w.signal.parameterType(i), typeNames.at(i),
                                                     arguments[i + 1]);
            }
            entry += ')';
            log_->record(entry);
        }
        return -1;
    }

private:
    struct Watched {
        std::string name;
        QMetaMethod signal;
    };
    SignalLog* log_;
    // Position is identity: the connections carry these indices, so entries must not be removed or
    // reordered.
    std::vector<Watched> watched_;
};

SignalLog::SignalLog() : receiver_(std::make_unique<SignalLogReceiver>(this)) {}

// Defined here, where SignalLogReceiver is complete, as deleting it requires.
SignalLog::~SignalLog() = default;

void SignalLog::watch(QObject* object, const std::string& name) {
    if (!object) return;
    // Climbs from the object's own class to its bases and stops at the first Qt class, so signals
    // such as destroyed() stay out of the log. Starting at methodOffset takes each class's own
    // methods only, so an inherited signal is not connected twice.
    for (const QMetaObject* meta = object->metaObject(); meta; meta = meta->superClass()) {
        if (isQtClass(meta)) break;
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
            const QMetaMethod method = meta->method(i);
            // A signal with default arguments has clones that fire with the original.
            if (method.methodType() != QMetaMethod::Signal ||
                (method.attributes() & QMetaMethod::Cloned))
                continue;
            receiver_->connectSignal(object, name, method);
        }
    }
}

bool SignalLog::watchSignal(QObject* object, const std::string& name, const char* signature) {
    // Normalizing lets the signature be written with free spacing. The search includes base
    // classes, Qt's among them, so this can log the Qt signals that watch leaves out. A null
    // object counts as a missing signal.
    const int index = object ? object->metaObject()->indexOfSignal(
                                   QMetaObject::normalizedSignature(signature).constData())
                             : -1;
    if (index < 0 || !receiver_->connectSignal(object, name, object->metaObject()->method(index))) {
        ADD_FAILURE() << "no signal " << signature << " on " << name;
        return false;
    }
    return true;
}

void SignalLog::setProbe(std::function<void(const std::string&)> probe) {
    probe_ = std::move(probe);
}

// Does not call the probe, so a probe can add notes without calling itself again.
void SignalLog::note(const std::string& entry) {
    entries_.push_back(entry);
}

std::vector<std::string> SignalLog::take() {
    std::vector<std::string> taken;
    // The swap hands the entries over and leaves the log empty for the next step of a test.
    taken.swap(entries_);
    return taken;
}

std::string SignalLog::joined() const {
    std::string text;
    for (const std::string& entry : entries_) {
        if (!text.empty()) text += ' ';
        text += entry;
    }
    return text;
}

void SignalLog::record(const std::string& entry) {
    // Stored before the probe runs, so whatever the probe notes stands after the signal that
    // caused it.
    entries_.push_back(entry);
    // A copy: a probe that notes something may grow the vector under a reference.
    if (probe_) probe_(entry);
}
