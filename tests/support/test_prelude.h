// Seen first by every test file: the Qt printers must be, or gtest picks another printer for
// QString in some files than in others.
#pragma once

#include "support/qt_printers.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
#include <gmock/gmock.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
