#pragma once

#include "domain/json.h"

#include <QList>
#include <QString>
#include <optional>
#include <utility>

namespace norvan {

// The option keys by name, in table order: call sites and the table use these, never the text.
namespace option {
inline constexpr char ordenFamilias[] = "ordenFamilias";
inline constexpr char ordenArticulos[] = "ordenArticulos";
inline constexpr char botonFijoSalon[] = "botonFijoSalon";
inline constexpr char botonFijoVenta[] = "botonFijoVenta";
inline constexpr char botonFijoCaja[] = "botonFijoCaja";
inline constexpr char botonFijoNotas[] = "botonFijoNotas";
inline constexpr char botonFijoServidor[] = "botonFijoServidor";
inline constexpr char botonFijoCalculadora[] = "botonFijoCalculadora";
inline constexpr char botonFijoFichar[] = "botonFijoFichar";
inline constexpr char botonFijoReposicion[] = "botonFijoReposicion";
inline constexpr char pedirEntregado[] = "pedirEntregado";
inline constexpr char entregadoIgualTotal[] = "entregadoIgualTotal";
inline constexpr char agruparCantidad[] = "agruparCantidad";
inline constexpr char recuentoPorFamilia[] = "recuentoPorFamilia";
inline constexpr char saltarDescripcion[] = "saltarDescripcion";
inline constexpr char mostrarUltimaVenta[] = "mostrarUltimaVenta";
inline constexpr char permitirModificarPrecio[] = "permitirModificarPrecio";
inline constexpr char permitirModificarDescripcion[] = "permitirModificarDescripcion";
inline constexpr char permitirModificarCantidad[] = "permitirModificarCantidad";
inline constexpr char pedirComensales[] = "pedirComensales";
inline constexpr char pantallaPrincipal[] = "pantallaPrincipal";
inline constexpr char volverSalonSegundos[] = "volverSalonSegundos";
inline constexpr char irTrasCobrar[] = "irTrasCobrar";
inline constexpr char formaPagoDefecto[] = "formaPagoDefecto";
inline constexpr char salonDefecto[] = "salonDefecto";
inline constexpr char tarifaEnMesas[] = "tarifaEnMesas";
inline constexpr char descuentoAplicado[] = "descuentoAplicado";
inline constexpr char mostrarRolesPersonal[] = "mostrarRolesPersonal";
inline constexpr char accesoCamarero[] = "accesoCamarero";
inline constexpr char accesoEncargado[] = "accesoEncargado";
inline constexpr char accesoPropietario[] = "accesoPropietario";
inline constexpr char pinCambiarMesa[] = "pinCambiarMesa";
inline constexpr char pinBorrarLineas[] = "pinBorrarLineas";
inline constexpr char noBorrarLineas[] = "noBorrarLineas";
inline constexpr char permitirCancelarTicket[] = "permitirCancelarTicket";
inline constexpr char noCobrarSinEnviar[] = "noCobrarSinEnviar";
inline constexpr char comandasOrdenador[] = "comandasOrdenador";
inline constexpr char imprimirComandas[] = "imprimirComandas";
inline constexpr char comandasAutomaticas[] = "comandasAutomaticas";
inline constexpr char agruparCantidadesCocina[] = "agruparCantidadesCocina";
inline constexpr char ordenarPorPases[] = "ordenarPorPases";
inline constexpr char sumarRefrescoCombinados[] = "sumarRefrescoCombinados";
inline constexpr char notasAvisoGrande[] = "notasAvisoGrande";
inline constexpr char notasSonido[] = "notasSonido";
inline constexpr char notasTamanoTexto[] = "notasTamanoTexto";
inline constexpr char notasQueAvisan[] = "notasQueAvisan";
inline constexpr char abrirCajonEfectivo[] = "abrirCajonEfectivo";
inline constexpr char abrirCajonImprimir[] = "abrirCajonImprimir";
inline constexpr char cajonSinVenta[] = "cajonSinVenta";
inline constexpr char imprimirTicket[] = "imprimirTicket";
inline constexpr char imprimirPreTicket[] = "imprimirPreTicket";
inline constexpr char copiasTicket[] = "copiasTicket";
inline constexpr char copiasFactura[] = "copiasFactura";
inline constexpr char copiasAlbaran[] = "copiasAlbaran";
inline constexpr char copiasPreTicket[] = "copiasPreTicket";
inline constexpr char copiasMaximo[] = "copiasMaximo";
inline constexpr char descontarStock[] = "descontarStock";
inline constexpr char avisarBajoMinimo[] = "avisarBajoMinimo";
inline constexpr char avisarStockInsuficiente[] = "avisarStockInsuficiente";
inline constexpr char disposicionVenta[] = "disposicionVenta";
inline constexpr char tema[] = "tema";
inline constexpr char posicionBotones[] = "posicionBotones";
inline constexpr char teclado[] = "teclado";
inline constexpr char densidad[] = "densidad";
inline constexpr char imagenesArticulos[] = "imagenesArticulos";
} // namespace option

// One terminal option: the owner's switch stored as the setting "tpv." + key. The kind of the
// default (flag, integer or text) is the option's type.
struct TpvOption {
    QString key;
    QString group;
    QString label; // also quoted inside refusals
    QString help;
    Json defaultValue;
    QList<std::pair<QString, QString>> choices; // value → label, in display order; empty for free values
    std::optional<qint64> minimum;
    std::optional<qint64> maximum;
    bool prepared = false; // shown, not in effect yet, refused on write
    QString note;          // appended to the refusal of a prepared option

    bool hasChoice(const QString& value) const;
};

// The 65 options in the order screens list them; lookups take the first row of a key.
const QList<TpvOption>& tpvOptions();
const TpvOption* findTpvOption(const QString& key);

} // namespace norvan
