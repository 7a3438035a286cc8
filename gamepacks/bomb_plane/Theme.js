.pragma library
// The app's palette, so the game looks like the rest of Zorvik.
var PAPER = "#f4f7ff";
var INK = "#121d37";
var BLUE = "#354de8";
var TINT = "#edf1ff";
var LINE = "#dde5f4";
var MUTED = "#52617b";
var WHITE = "#ffffff";
var PRIMARY_PRESSED = "#253bc6";
var SECONDARY_PRESSED = "#d4dfff";
var DISABLED = "#f1f4f9";
var MISS = "#8a97b0";
var HIT = "#f08c2e";
var DOWN = "#e0442c";
var BAD = "#f5a3a3";
var PLANE = "#b9c6ff";
var FOCUS = "#f0a020";

// `size` at the user's text size, which the platform gives in the context.
function text(size, context) {
    var scale = context && context.font_scale > 1 ? Math.min(context.font_scale, 2) : 1;
    return Math.round(size * scale);
}
