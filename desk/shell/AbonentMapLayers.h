#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

#include "desk/shell/AbonentList.h"
#include "desk/shell/DeskHost.h"

namespace platform::map {
class MapModel;
}

namespace desk {

namespace texts {
inline constexpr QStringView kTrackLayerFailed = u"Невозможно создать слой линий карты для абонента ";
inline constexpr QStringView kPointLayerFailed = u"Невозможно создать слой точек карты для абонента ";
inline constexpr QStringView kAbonentLayerNotFound = u"Не найден слой абонента !!!";
}  // namespace texts

// The two layers of every abonent, held in memory behind the base map: a
// hidden track layer of polylines and a point layer, both named by the
// abonent's phone. The layers made here are remembered by their handles, so
// they are removed exactly, also for an abonent whose row is gone from the
// table. Main thread only.
class AbonentMapLayers final : public AbonentLayers {
 public:
  // `baseCount`: how many base layers lie under the abonent layers.
  AbonentMapLayers(platform::map::MapModel& map, const AbonentStyles& styles, std::function<int()> baseCount,
                   std::function<void(const QString&)> status);

  // The point layer's handle, or 0 (told) when a layer cannot be made.
  int CreateAbonentLayers(const QString& phone);
  // For every phone in order, under one lock; the first failure stops it.
  void CreateAllAbonentLayers(const QStringList& phones);
  // Removes every abonent layer made here.
  void RemoveAllAbonentLayers();
  // The handle of the abonent layer named `phone` of shape type 3 (track)
  // or 1 (points); 0, told, when there is none.
  int FindAbonentLayer(const QString& phone, int shapeType);
  bool HasAbonentLayers(const QString& phone) const;

  // --- AbonentLayers: rows of the abonent list added, renamed or deleted ---
  void EnsureAbonentLayers(const QString& phone) override;
  void MoveAbonentLayers(const QString& oldPhone, const QString& newPhone) override;
  void RemoveAbonentLayers(const QString& phone) override;

 private:
  struct Own {
    QString phone;
    int track = 0;
    int points = 0;
  };
  int AddLayer(const QString& phone, int shapeType);

  platform::map::MapModel& map_;
  const AbonentStyles& styles_;
  std::function<int()> baseCount_;
  std::function<void(const QString&)> status_;
  std::vector<Own> own_;
};

}  // namespace desk
