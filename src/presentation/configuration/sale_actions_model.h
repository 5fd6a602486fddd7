#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <optional>

namespace norvan {

class PosStore;

// The two sale-button profiles, always shown in this order.
enum class SaleActionsProfile { bar, tables };

// The owner's editor of the sale buttons: per profile every known action in the order shown, the
// ones ticked visible (at most eight) and the list as loaded, to tell unsaved changes.
class SaleActionsModel {
public:
    static constexpr int maxVisible = 8;

    // Loads both profiles from the store's current lists (the built-in ones when none is stored).
    explicit SaleActionsModel(PosStore& store);

    static QString label(const QString& key);
    static QString profileLabel(SaleActionsProfile profile);
    static QString profileKey(SaleActionsProfile profile);

    SaleActionsProfile profile() const { return m_profile; }
    void setProfile(SaleActionsProfile profile);
    // Every action key of the shown profile, in the order shown.
    const QStringList& order() const { return state(m_profile).order; }
    bool visible(const QString& key) const { return state(m_profile).visible.contains(key); }
    bool saving() const { return m_saving; }
    const std::optional<QString>& error() const { return m_error; }

    // A ninth visible action is refused with the error line.
    void setVisible(const QString& key, bool on);
    // Moves the shown profile's action at `index` one place up (-1) or down (+1).
    void move(int index, int step);
    bool canMove(int index, int step) const;
    // The shown profile back to its built-in list.
    void reset();

    // The list a profile stores: its order filtered to the visible keys.
    QStringList stored(SaleActionsProfile profile) const;
    bool dirty() const;
    // Writes both lists at once; false with the error line set when refused.
    bool save();

private:
    struct ProfileState {
        QStringList order;
        QStringList visible;
        QStringList saved;
    };
    ProfileState& state(SaleActionsProfile profile) { return m_profiles[std::size_t(profile)]; }
    const ProfileState& state(SaleActionsProfile profile) const { return m_profiles[std::size_t(profile)]; }
    void show(SaleActionsProfile profile, const QStringList& visible);

    PosStore& m_store;
    std::array<ProfileState, 2> m_profiles;
    SaleActionsProfile m_profile = SaleActionsProfile::bar;
    bool m_saving = false;
    std::optional<QString> m_error;
};

} // namespace norvan
