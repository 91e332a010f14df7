/*
 * Builds a submenu with two sets of exclusive choices over the host's ReplayGain setting. The menu
 * keeps no copy of that setting: a choice reads it from the host, changes one field and hands the
 * whole back, and the check marks are taken from the host when a menu is about to show. The mode
 * actions are made once, while the pre-amplification actions are made anew at each opening, since
 * their number can vary. The handlers hold the host by reference, so it has to outlive the menu.
 */
#include "playlist/ReplayGainMenu.h"

#include "playlist/PlaylistHost.h"

#include <QActionGroup>
#include <QMenu>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// The pre-amplifications offered; another one (from the command line) is shown beside them while it is set.
constexpr double kPreampSteps[] = {-6, -3, 0, 3, 6, 9, 12};

QString PreampText(double db)
{
    // A negative number brings its own minus, so only a positive one needs a sign put before it: 3
    // gives "+3 dB", -6 gives "-6 dB".
    return db == 0 ? QStringLiteral("0 dB") : QStringLiteral("%1%2 dB").arg(db > 0 ? "+" : "").arg(db);
}
} // namespace

void AddReplayGainMenu(QMenu &options, IPlaylistHost &host)
{
    QMenu *gain = options.addMenu(QObject::tr("&ReplayGain"));
    gain->setObjectName(QStringLiteral("mReplayGain"));
    auto *modes = new QActionGroup(gain);
    const std::pair<EReplayGainMode, QString> kModes[] = {{EReplayGainMode::Off, QObject::tr("&Off")},
                                                          {EReplayGainMode::Track, QObject::tr("&Track Gain")},
                                                          {EReplayGainMode::Album, QObject::tr("&Album Gain")}};
    for (const auto &choice : kModes) {
        const EReplayGainMode mode = choice.first; // a plain variable: clang does not capture structured bindings
        QAction *action = gain->addAction(choice.second);
        action->setObjectName(QStringLiteral("mReplayGain%1").arg(static_cast<int>(mode)));
        action->setCheckable(true);
        action->setData(static_cast<int>(mode));
        // The group is exclusive by default, so checking one mode unchecks the others.
        modes->addAction(action);
        QObject::connect(action, &QAction::triggered, gain, [&host, mode] {
            // Read at the click, not when the menu was built, so a pre-amplification changed in
            // between is kept.
            SReplayGainSetting setting = host.ReplayGain();
            setting.mode = mode;
            host.SetReplayGain(setting);
        });
    }
    QMenu *preamp = gain->addMenu(QObject::tr("&Pre-amplification"));
    preamp->setObjectName(QStringLiteral("mPreamp"));

    // Built as it opens, so the checks (and a value set elsewhere) are the player's.
    QObject::connect(gain, &QMenu::aboutToShow, gain, [modes, &host] {
        const SReplayGainSetting setting = host.ReplayGain();
        // setChecked does not emit triggered, so refreshing the marks never sends a setting back
        // to the host.
        for (QAction *action : modes->actions())
            action->setChecked(action->data().toInt() == static_cast<int>(setting.mode));
    });
    QObject::connect(preamp, &QMenu::aboutToShow, preamp, [preamp, &host] {
        // Deletes the actions of the last opening and their connections with them; without this
        // the choices would pile up.
        preamp->clear();
        const double current = host.ReplayGain().preampDb;
        std::vector<double> steps(std::begin(kPreampSteps), std::end(kPreampSteps));
        // An exact comparison is enough, as a chosen step is handed to the host as the same
        // double. A current value of 4.5 is not found and is sorted in between 3 and 6.
        if (std::find(steps.begin(), steps.end(), current) == steps.end()) {
            steps.push_back(current);
            std::sort(steps.begin(), steps.end());
        }
        auto *group = new QActionGroup(preamp);
        for (double db : steps) {
            QAction *action = preamp->addAction(PreampText(db));
            action->setObjectName(QStringLiteral("mPreamp%1").arg(db));
            action->setCheckable(true);
            action->setChecked(db == current);
            group->addAction(action);
            QObject::connect(action, &QAction::triggered, preamp, [&host, db] {
                SReplayGainSetting setting = host.ReplayGain();
                setting.preampDb = db;
                host.SetReplayGain(setting);
            });
        }
    });
}
