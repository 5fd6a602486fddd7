#pragma once

#include <QString>
#include <optional>

namespace norvan {

class PosStore;

// The training copy of the day's database, and the seal that keeps a public demo fictitious.
class TrainingOperations {
public:
    explicit TrainingOperations(PosStore& store) : m_store(store) {}

    // The training file beside the database's folder: <parent>/formacion/pos.sqlite. Empty for a
    // database in memory.
    QString trainingDatabasePath() const;
    // The training file exists and is another file than the day's database.
    bool trainingDatabaseExists() const;
    // The day's database a training file came from; empty in a public demo.
    QString trainingReturnPath();
    // Owner-only: a fresh training file with the catalogue, floor, staff and settings of this
    // database and nothing sold. Gives the file's path.
    QString createTrainingDatabase(const std::optional<QString>& path = std::nullopt);
    // Owner-only: marks this database as a public demo for good; a second call does nothing.
    void sealPublicDemo();

private:
    PosStore& m_store;
};

} // namespace norvan
