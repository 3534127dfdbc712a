#include "systemsettingsviewmodel.h"
#include "headstart.h"

#include "endpoints.h"
#include "logging.h"

namespace ovrin {

namespace {

QString dump(const EndpointProfile &profile) { return QString::fromUtf8(profile.toCompactJson()); }

// The `target` of an entry to show in a field: the entry must be an object;
// a missing or non-text target shows as an empty field.
std::optional<QString> fieldText(const EndpointProfile &profile, const char *entry)
{
    const auto &json = profile.json();
    if (!json.is_object() || !json.contains(entry) || !json.at(entry).is_object())
        return std::nullopt;
    return profile.target(entry).value_or(QString());
}

} // namespace

SystemSettingsViewModel::SystemSettingsViewModel(QObject *parent) : ScreenViewModel(parent) {}

void SystemSettingsViewModel::setNodeUrl(const QString &text)
{
    if (text == m_nodeUrl)
        return;
    m_nodeUrl = text;
    Q_EMIT nodeUrlChanged(m_nodeUrl);
}

void SystemSettingsViewModel::setDataUrl(const QString &text)
{
    if (text == m_dataUrl)
        return;
    m_dataUrl = text;
    Q_EMIT dataUrlChanged(m_dataUrl);
}

void SystemSettingsViewModel::open()
{
    services()->endpoints().loadEnv(requestContext(), [this](bool completed) {
        if (!completed)
            return;
        const EndpointProfile &profile = services()->endpoints().settingsProfile();
        // The node field first: a profile without `local_api` fills neither
        // field, one without `console_api` only the node field.
        const auto node = fieldText(profile, "local_api");
        if (!node) {
            qCWarning(lcSettings).noquote() << "readTextFile env error"
                                            << "the profile has no `local_api` entry";
            return;
        }
        setNodeUrl(*node);
        const auto data = fieldText(profile, "console_api");
        if (!data) {
            qCWarning(lcSettings).noquote() << "readTextFile env error"
                                            << "the profile has no `console_api` entry";
            return;
        }
        setDataUrl(*data);
    });
}

void SystemSettingsViewModel::done(const QString &nodeUrl, const QString &dataUrl)
{
    if (!services())
        return;
    EndpointProfile profile = services()->endpoints().settingsProfile();
    const EndpointProfile preset = buildTimePreset();
    // A profile read from a file may lack an entry; the typed address is
    // kept anyway, under the preset's base path, rather than dropped.
    for (const auto &[entry, text] : {std::pair{"local_api", nodeUrl}, std::pair{"console_api", dataUrl}}) {
        if (!profile.setTarget(entry, text)) {
            OrderedJson json = profile.json().is_object() ? profile.json() : OrderedJson::object();
            json[entry] = {{"target", text.toStdString()},
                           {"path", preset.service(entry) ? preset.service(entry)->path.toStdString() : ""}};
            profile = EndpointProfile(std::move(json));
        }
    }
    services()->endpoints().setSettingsProfile(profile);
    services()->endpoints().saveEnv(profile);
}

void SystemSettingsViewModel::reset()
{
    if (!services())
        return;
    services()->endpoints().clearEnv();
    const EndpointProfile preset = buildTimePreset();
    services()->endpoints().setSettingsProfile(preset);
    qCInfo(lcUi).noquote() << "reset" << dump(services()->endpoints().settingsProfile()) << dump(preset);
    setNodeUrl(preset.target("local_api").value_or(QString()));
    setDataUrl(preset.target("console_api").value_or(QString()));
}

namespace {
const HeadStart::Registration<SystemSettingsViewModel> kViewModel{"SystemSettings"};
} // namespace

} // namespace ovrin
