/*
 * Builds the fixed table of point-of-sale terminal options and answers lookups on it. A row gives
 * an option its key, screen texts and default and, where they apply, a list of choices or a
 * numeric range. The first call to tpvOptions() builds the list through buildOptions() and row(),
 * and later calls return that same list. findTpvOption() scans it by key, and hasChoice() tells
 * whether a text is one of the values an option offers. The table holds descriptions and defaults,
 * not the values in force on a terminal: nothing here reads or writes stored settings.
 */
#include "data/settings/tpv_options.h"

#include "domain/platform_sentences.h"

#include <initializer_list>

namespace norvan {

namespace {

using Choices = std::initializer_list<std::pair<const char*, const char*>>;

// Turns one line of literals into an option that owns its texts. The arguments are positional and
// neighbours share a type: key, group, label and help are four plain strings, minimum and maximum
// two optionals, so a swapped pair still compiles. The choices arrive as a view on a temporary
// array that dies at the end of the calling expression, which is why they are copied out here and
// the view itself is not kept.
TpvOption row(const char* key, const char* group, const char* label, const char* help, Json defaultValue,
              Choices choices, std::optional<qint64> minimum, std::optional<qint64> maximum, bool prepared) {
    // Starts from the member defaults, so a field that is not assigned below keeps the value its
    // declaration gives it.
    TpvOption option;
    // The key is matched exactly and with case in findTpvOption(), and it is also part of the name
    // of the stored setting. Changing its text would leave a value saved under the old name
    // behind, and the option would look as if it had never been set.
    option.key = QString::fromUtf8(key);
    // The group is plain text repeated from row to row, not an entry in some list of groups. Two
    // spellings make two groups for code that compares them, so a new row should copy the text of
    // its neighbours letter by letter, accents included.
    option.group = QString::fromUtf8(group);
    // The literals are UTF-8, so they need fromUtf8. In «artículos» the í takes two bytes, and
    // fromLatin1 would read them as two wrong characters.
    option.label = QString::fromUtf8(label);
    // The help may be a literal or the result of platformSentenceUtf8(). Either way the characters
    // are copied, so the pointer has to stay valid just for the length of this call.
    option.help = QString::fromUtf8(help);
    // The JSON kind has to arrive unchanged because it doubles as the option's type: Json(true)
    // makes a flag, Json(qint64(1)) an integer and Json("manual") a text. Writing Json("1") for a
    // number of copies would turn that option into a text one. The parameter is a private copy, so
    // it can be moved from.
    option.defaultValue = std::move(defaultValue);
    // The order inside the braces becomes the order of the list. A row without choices passes {}
    // and the loop runs zero times, which is the case of the flags, the bounded numbers and a free
    // text such as salonDefecto. Where there are choices, the default must be one of their values,
    // and that is kept by hand in the table: ordenArticulos defaults to "manual", the first of its
    // five.
    for (const auto& [value, choiceLabel] : choices)
        option.choices.append({QString::fromUtf8(value), QString::fromUtf8(choiceLabel)});
    // An empty optional means that there is no limit, which differs from a limit of zero.
    // volverSalonSegundos passes 0 and 600, so 0 is a real lower bound there as well as the
    // default, while the numbers of copies pass 1 and 5. The bounds are stored here and not
    // applied, so whoever accepts a new value has to compare it with them.
    option.minimum = minimum;
    option.maximum = maximum;
    // True in four rows: sumarRefrescoCombinados and the three of the group «Stock». When such an
    // option comes into effect, its row has to change to false together with the help text that
    // calls it pending.
    option.prepared = prepared;
    return option;
}

// Makes a new list with new strings on each call, so the rest of the code should go through
// tpvOptions(), whose elements keep their address. The texts taken from platformSentenceUtf8() are
// also read at this moment: the help of comandasOrdenador, notasSonido and tema, and the label of
// the choice "sistema". Once the table exists, their wording stays as it was when it was built.
QList<TpvOption> buildOptions() {
    // The position of a row matters, since the list keeps it. Groups are not contiguous:
    // «Apariencia» opens the table with the order of the buttons and the fixed buttons, and comes
    // back at the end with the layout, the colours and the keypad. Code that shows the options by
    // group must therefore gather the rows by their group text, and not start a new section
    // whenever the group changes from one row to the next. A new option needs its key constant in
    // the header and a row here at the matching place.
    return {
        row(option::ordenFamilias, "Apariencia", "Orden de familias",
            "Orden de los botones en la venta. «A mi gusto» usa las posiciones guardadas en Familias.",
            Json("manual"), {{"manual", "A mi gusto"}, {"az", "Nombre A–Z"}, {"za", "Nombre Z–A"}}, {}, {},
            false),
        row(option::ordenArticulos, "Apariencia", "Orden de artículos",
            "Orden de la botonera de venta. Puedes personalizarlo desde Artículos → Organizar botonera.",
            Json("manual"),
            {{"manual", "A mi gusto"},
             {"az", "Nombre A–Z"},
             {"za", "Nombre Z–A"},
             {"favorites", "Favoritos primero"},
             {"popular", "Más vendidos"}},
            {}, {}, false),
        row(option::botonFijoSalon, "Apariencia", "Botón fijo «Salón»",
            "Cuadradito arriba a la derecha, visible en todas las pantallas.", Json(true), {}, {}, {}, false),
        row(option::botonFijoVenta, "Apariencia", "Botón fijo «Venta»",
            "Cuadradito arriba a la derecha, visible en todas las pantallas.", Json(true), {}, {}, {}, false),
        row(option::botonFijoCaja, "Apariencia", "Botón fijo «Caja»",
            "Cuadradito arriba a la derecha, visible en todas las pantallas.", Json(true), {}, {}, {}, false),
        row(option::botonFijoNotas, "Apariencia", "Botón fijo «Notas»",
            "Cuadradito arriba a la derecha, visible en todas las pantallas. Oculto, las notas siguen "
            "avisando y se abren desde el aviso.",
            Json(true), {}, {}, {}, false),
        row(option::botonFijoServidor, "Apariencia", "Botón fijo «Servidor»",
            "Cuadradito arriba a la derecha, visible en todas las pantallas. Oculto, los comanderos se "
            "gestionan en Acciones › Gestión.",
            Json(true), {}, {}, {}, false),
        row(option::botonFijoCalculadora, "Apariencia", "Botón fijo «Calculadora»",
            "Cuadradito arriba a la derecha, visible en todas las pantallas.", Json(true), {}, {}, {}, false),
        row(option::botonFijoFichar, "Apariencia", "Botón fijo «Fichar»",
            "Cuadradito arriba a la derecha, visible en todas las pantallas. Oculto, el registro de jornada "
            "sigue en Acciones.",
            Json(true), {}, {}, {}, false),
        row(option::botonFijoReposicion, "Apariencia", "Botón fijo «Reposición»",
            "Agotados y Por comprar. Oculto, sigue disponible desde Más y Acciones.", Json(true), {}, {}, {},
            false),
        row(option::pedirEntregado, "Venta", "Pedir importe entregado",
            "Al cobrar en efectivo se muestra el campo «Entregado» para calcular el cambio. Si se desactiva, "
            "el efectivo se cobra exacto.",
            Json(true), {}, {}, {}, false),
        row(option::entregadoIgualTotal, "Venta", "Entregado = total por defecto",
            "El campo «Entregado» empieza con el total, para cobrar exacto en un toque. Si se desactiva, "
            "empieza vacío para teclear lo que da el cliente (vacío = exacto).",
            Json(true), {}, {}, {}, false),
        row(option::agruparCantidad, "Venta", "Agrupar cantidad en la misma línea",
            "Si pulsas dos veces el mismo artículo sin notas, suma 2 en la misma línea en lugar de crear "
            "otra.",
            Json(true), {}, {}, {}, false),
        row(option::recuentoPorFamilia, "Venta", "Recuento por familia",
            "Junto a «6 artículos» se muestra el reparto: «Bebidas 5 · Cocina 1».", Json(true), {}, {}, {},
            false),
        row(option::saltarDescripcion, "Venta", "Saltar descripción en VARIOS",
            "El artículo libre solo pide el precio y se llama «Varios». Desactívalo para escribir siempre el "
            "nombre.",
            Json(false), {}, {}, {}, false),
        row(option::mostrarUltimaVenta, "Venta", "Mostrar la última venta",
            "La barra inferior enseña el importe y el cambio del último cobro.", Json(true), {}, {}, {},
            false),
        row(option::permitirModificarPrecio, "Venta", "Permitir modificar precio",
            "Permite la tecla PREC. Además hace falta el permiso «Cambiar precio».", Json(true), {}, {}, {},
            false),
        row(option::permitirModificarDescripcion, "Venta", "Permitir nombre libre en VARIOS",
            "Permite escribir el nombre del artículo libre. Si se desactiva, siempre se llama «Varios».",
            Json(true), {}, {}, {}, false),
        row(option::permitirModificarCantidad, "Venta", "Permitir modificar cantidad con CANT",
            "Permite fijar la cantidad de una línea escribiendo el número y pulsando CANT.", Json(true), {},
            {}, {}, false),
        row(option::pedirComensales, "Venta", "Pedir comensales al abrir mesa",
            "Al tocar una mesa libre se pregunta cuántos comensales hay.", Json(false), {}, {}, {}, false),
        row(option::pantallaPrincipal, "Venta", "Pantalla principal",
            "Dónde se empieza al entrar al TPV. «Barra» deja la venta rápida siempre a mano: tocar un "
            "artículo abre una cuenta de barra.",
            Json("salon"), {{"salon", "Salón (plano de mesas)"}, {"barra", "Barra (venta rápida)"}}, {}, {},
            false),
        row(option::volverSalonSegundos, "Venta", "Volver a la pantalla principal tras N segundos",
            "Si nadie toca la pantalla de venta durante ese tiempo, vuelve a la pantalla principal (salón o "
            "barra vacía). 0 = nunca.",
            Json(qint64(0)), {}, 0, 600, false),
        row(option::irTrasCobrar, "Venta", "Después de cobrar ir a…",
            "Qué pantalla queda tras cerrar una cuenta. «Barra» deja un ticket de barra vacío para la "
            "siguiente venta.",
            Json("quedarse"),
            {{"quedarse", "Quedarse en la venta"}, {"salon", "Salón"}, {"barra", "Barra (ticket vacío)"}}, {},
            {}, false),
        row(option::formaPagoDefecto, "Venta", "Forma de pago por defecto",
            "La forma de pago que aparece marcada al abrir el cobro.", Json("cash"),
            {{"cash", "Efectivo"}, {"card", "Tarjeta"}, {"bizum", "Bizum"}}, {}, {}, false),
        row(option::salonDefecto, "Venta", "Salón por defecto",
            "Zona que se abre al entrar al plano. Vacío = la primera zona.", Json(""), {}, {}, {}, false),
        row(option::tarifaEnMesas, "Venta", "Marcar la tarifa en las mesas del plano",
            "Muestra en cada mesa del salón su tarifa, con su color. «Solo si es distinta» la marca "
            "únicamente en las mesas que no usan la de su zona.",
            Json("distinta"),
            {{"distinta", "Solo si es distinta de la zona"}, {"siempre", "Siempre"}, {"nunca", "Nunca"}}, {},
            {}, false),
        row(option::descuentoAplicado, "Venta", "La tecla DTO se aplica a…",
            "Línea seleccionada, toda la cuenta o preguntar cada vez.", Json("linea"),
            {{"linea", "Línea seleccionada"}, {"total", "Toda la cuenta"}, {"preguntar", "Preguntar"}}, {},
            {}, false),
        row(option::mostrarRolesPersonal, "Seguridad", "Mostrar roles junto a los nombres",
            "Muestra u oculta Propietario, Encargado y Camarero en el acceso y la cabecera. No cambia "
            "permisos; en Administración siguen visibles para configurarlos.",
            Json(true), {}, {}, {}, false),
        row(option::accesoCamarero, "Seguridad", "Acceso de camareros",
            "Cómo entran los camareros desde la rejilla. Sin PIN es más rápido, pero cualquiera puede entrar "
            "con el nombre de otro.",
            Json("pin"),
            {{"none", "Sin PIN · tocar el nombre"},
             {"pin4", "PIN corto de 4 cifras"},
             {"pin", "PIN completo (6 a 12 cifras)"}},
            {}, {}, false),
        row(option::accesoEncargado, "Seguridad", "Acceso de encargados",
            "Cómo entran los encargados en servicio. Las acciones sensibles siempre piden el PIN completo.",
            Json("pin"),
            {{"none", "Sin PIN · tocar el nombre"},
             {"pin4", "PIN corto de 4 cifras"},
             {"pin", "PIN completo (6 a 12 cifras)"}},
            {}, {}, false),
        row(option::accesoPropietario, "Seguridad", "Acceso de la propiedad",
            "Sin PIN o con PIN corto, la propiedad entra a vender en modo servicio. Configuración, caja, "
            "cierres, descuentos y cualquier gestión piden siempre el PIN completo (botón «Administración»).",
            Json("pin"),
            {{"none", "Sin PIN · tocar el nombre"},
             {"pin4", "PIN corto de 4 cifras"},
             {"pin", "PIN completo (6 a 12 cifras)"}},
            {}, {}, false),
        row(option::pinCambiarMesa, "Seguridad", "Pedir PIN al cambiar de mesa",
            "Trasladar una cuenta a otra mesa necesita el permiso «Cambiar de mesa» o la autorización de un "
            "encargado.",
            Json(false), {}, {}, {}, false),
        row(option::pinBorrarLineas, "Seguridad", "Pedir PIN para eliminar líneas sin enviar",
            "Quitar algo que aún no se ha enviado necesita el permiso «Eliminar líneas sin enviar». Lo "
            "enviado siempre pide motivo y permiso.",
            Json(false), {}, {}, {}, false),
        row(option::noBorrarLineas, "Seguridad", "No permitir eliminar líneas",
            "Nadie puede quitar ni anular líneas, salvo la propiedad entrando con su PIN completo.",
            Json(false), {}, {}, {}, false),
        row(option::permitirCancelarTicket, "Seguridad", "Permitir cancelar cuentas",
            "Si se desactiva, una cuenta abierta no se puede cancelar: se cobra o se cierra por impago.",
            Json(true), {}, {}, {}, false),
        row(option::noCobrarSinEnviar, "Seguridad", "No permitir cobrar sin enviar",
            "Si queda algo sin enviar a cocina o barra, hay que enviarlo antes de cobrar.", Json(false), {},
            {}, {}, false),
        row(option::comandasOrdenador, "Cocina y comandas", "Enviar comandas desde el ordenador",
            platformSentenceUtf8(PlatformSentence::preparationOptionHelp), Json(false), {}, {}, {}, false),
        row(option::imprimirComandas, "Cocina y comandas", "Imprimir comandas",
            "Si se desactiva, las comandas se quedan en Impresión para consultarlas en pantalla.", Json(true),
            {}, {}, {}, false),
        row(option::comandasAutomaticas, "Cocina y comandas", "Comandas automáticas al salir",
            "Solo si está activo «Enviar comandas desde el ordenador»: al pulsar Salón o Salir se envían los "
            "artículos pendientes.",
            Json(false), {}, {}, {}, false),
        row(option::agruparCantidadesCocina, "Cocina y comandas", "Agrupar cantidades en la comanda",
            "Dos líneas iguales salen como «2 x» en cocina.", Json(true), {}, {}, {}, false),
        row(option::ordenarPorPases, "Cocina y comandas", "Ordenar la comanda por pases",
            "La comanda separa bebidas, primeros, segundos y postres con un título por pase.", Json(true), {},
            {}, {}, false),
        row(option::sumarRefrescoCombinados, "Cocina y comandas", "Sumar refresco en combinados",
            "El cubata descontará alcohol y refresco cuando exista el control de stock.", Json(false), {}, {},
            {}, true),
        row(option::notasAvisoGrande, "Dispositivos", "Avisar de las notas en grande",
            "Las notas sin leer salen en grande sobre la pantalla, la más antigua primero. Desactivado: solo "
            "el número del botón Notas.",
            Json(true), {}, {}, {}, false),
        row(option::notasSonido, "Dispositivos", "Sonido al llegar notas",
            platformSentenceUtf8(PlatformSentence::notesVolume), Json(true), {}, {}, {}, false),
        row(option::notasTamanoTexto, "Dispositivos", "Tamaño del texto de las notas",
            "Tamaño del texto en el aviso grande.", Json("grande"),
            {{"normal", "Normal"}, {"grande", "Grande"}, {"muyGrande", "Muy grande"}}, {}, {}, false),
        row(option::notasQueAvisan, "Dispositivos", "Qué notas avisan",
            "Todas las que recibe quien está en el TPV, o solo las enviadas a «Barra / TPV». Las demás "
            "siguen en Notas, sin aviso ni sonido.",
            Json("todas"), {{"todas", "Todas las que recibo"}, {"barra", "Solo las de «Barra / TPV»"}}, {},
            {}, false),
        row(option::abrirCajonEfectivo, "Caja y cajón", "Abrir cajón al cobrar en efectivo",
            "Envía un pulso al cajón de la impresora que lo tiene (Impresión > Impresoras). «Pulso enviado» "
            "no confirma que se haya abierto.",
            Json(true), {}, {}, {}, false),
        row(option::abrirCajonImprimir, "Caja y cajón", "Abrir cajón al imprimir el ticket",
            "El pulso va al final del ticket, si se imprime en la impresora del cajón. No se repite si ya se "
            "abrió al cobrar en efectivo.",
            Json(false), {}, {}, {}, false),
        row(option::cajonSinVenta, "Caja y cajón", "Abrir cajón sin venta («No permitir abrir cajón»)",
            "El permiso sigue siendo obligatorio. Puedes pedir motivo o permitir la apertura directa; todas "
            "quedan registradas con empleado y hora. «Nunca» lo bloquea para todos.",
            Json("permiso"),
            {{"permiso", "Con permiso y motivo"},
             {"sinMotivo", "Con permiso, sin pedir motivo"},
             {"nunca", "Nunca"}},
            {}, {}, false),
        row(option::imprimirTicket, "Impresión", "Imprimir el ticket al cobrar",
            "Siempre, preguntar o nunca. «Nunca» deja el ticket guardado para reimprimir.", Json("preguntar"),
            {{"siempre", "Siempre"}, {"preguntar", "Preguntar"}, {"nunca", "Nunca"}}, {}, {}, false),
        row(option::imprimirPreTicket, "Impresión", "Imprimir la pre-cuenta",
            "Si se desactiva, «Pre-cuenta» solo marca la mesa como cuenta pedida.", Json(true), {}, {}, {},
            false),
        row(option::copiasTicket, "Impresión", "Copias del ticket",
            "Cuántas copias salen de cada ticket de cobro.", Json(qint64(1)), {}, 1, 5, false),
        row(option::copiasFactura, "Impresión", "Copias de la factura", "Copias del documento de cliente.",
            Json(qint64(2)), {}, 1, 5, false),
        row(option::copiasAlbaran, "Impresión", "Copias del albarán", "Copias del albarán.", Json(qint64(2)),
            {}, 1, 5, false),
        row(option::copiasPreTicket, "Impresión", "Copias de la pre-cuenta", "Copias de la pre-cuenta.",
            Json(qint64(1)), {}, 1, 5, false),
        row(option::copiasMaximo, "Impresión", "Máximo de copias",
            "Ningún documento puede imprimir más copias que este número.", Json(qint64(3)), {}, 1, 5, false),
        row(option::descontarStock, "Stock", "Descontar stock",
            "El stock se reserva automáticamente para los artículos asignados desde Norvan Web. No se "
            "desactiva con este interruptor: gestiona la asignación online.",
            Json(false), {}, {}, {}, true),
        row(option::avisarBajoMinimo, "Stock", "Avisar bajo mínimo",
            "Preparado. Tendrá efecto cuando exista el control de stock.", Json(false), {}, {}, {}, true),
        row(option::avisarStockInsuficiente, "Stock", "Avisar stock insuficiente",
            "En artículos con stock asignado, el motor siempre bloquea vender más del disponible. Este aviso "
            "opcional por artículo sigue pendiente.",
            Json(false), {}, {}, {}, true),
        row(option::disposicionVenta, "Apariencia", "Pantalla de venta",
            "Táctil con teclado: ticket arriba, teclado numérico fijo y familias abajo. Clásica: la pantalla "
            "anterior, con la cuenta a la derecha.",
            Json("tactil"), {{"tactil", "Táctil con teclado"}, {"clasica", "Clásica"}}, {}, {}, false),
        row(option::tema, "Apariencia", "Colores", platformSentenceUtf8(PlatformSentence::themeHelp),
            Json("claro"),
            {{"claro", "Claro"},
             {"oscuro", "Oscuro"},
             {"sistema", platformSentenceUtf8(PlatformSentence::themeSystem)}},
            {}, {}, false),
        row(option::posicionBotones, "Apariencia", "Columna de acciones",
            "Lado de la pantalla de venta en el que van Cobrar, Enviar y el resto de acciones.",
            Json("derecha"), {{"derecha", "Derecha"}, {"izquierda", "Izquierda (zurdos)"}}, {}, {}, false),
        row(option::teclado, "Apariencia", "Teclado numérico",
            "Calculadora (7-8-9 arriba) o teléfono (1-2-3 arriba).", Json("calculadora"),
            {{"calculadora", "Calculadora"}, {"telefono", "Teléfono"}}, {}, {}, false),
        row(option::densidad, "Apariencia", "Densidad",
            "Normal o compacta (más filas del ticket y más artículos a la vista).", Json("normal"),
            {{"normal", "Normal"}, {"compacta", "Compacta"}}, {}, {}, false),
        row(option::imagenesArticulos, "Apariencia", "Botones de artículo",
            "Solo texto con el color de la familia. Las imágenes llegarán con la carta.", Json("texto"),
            {{"texto", "Solo texto con color"}}, {}, {}, false),
    };
}

} // namespace

// Tells whether a text is one of the values offered. An option without choices answers false to
// everything, so for a free text or a number this result means "there is no list" and not "the
// value is wrong": check first that choices is not empty.
bool TpvOption::hasChoice(const QString& value) const {
    // A plain scan is enough because the lists are tiny, five entries at most, and a map would
    // lose the display order that the same list provides.
    for (const auto& choice : choices) {
        // Compares the stored value, not the label on screen, and with case. For tema, "oscuro" is
        // found but "Oscuro" is not, as that is its label; for cajonSinVenta, "sinMotivo" matches
        // and "sinmotivo" does not.
        if (choice.first == value)
            return true;
    }
    // Reached when the list is empty or holds no equal value.
    return false;
}

// Returns the one shared table. It is const and lives until the program ends, so callers may keep
// the reference, or pointers to its elements, without owning them or copying the list.
const QList<TpvOption>& tpvOptions() {
    // A local static is built on the first call, and the language guarantees that this happens
    // once even if two threads arrive together. It also avoids depending on the start-up order of
    // globals in other source files. The const matters too: looping over a const QList does not
    // detach it, so the elements do not move.
    static const QList<TpvOption> options = buildOptions();
    return options;
}

// Looks up an option by its bare key, without the "tpv." prefix of the stored setting: "tema" is
// found, "tpv.tema" is not. The result points into the shared table, so it must not be deleted and
// stays valid as long as the table does.
const TpvOption* findTpvOption(const QString& key) {
    // The loop variable has to be a reference. With a copy, the address returned below would
    // belong to a local that is gone when the function ends.
    for (const TpvOption& option : tpvOptions()) {
        if (option.key == key)
            return &option;
    }
    // An unknown key is an ordinary answer here, not an error, so the caller has to test the
    // pointer before using it. That matters for keys that come from outside the program's own
    // constants, such as text received or read back.
    return nullptr;
}

} // namespace norvan
