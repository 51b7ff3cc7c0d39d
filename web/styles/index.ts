/** The one style sheet of both windows. */
import "./fonts.css";
import "./theme.css";
import "./base.css";
import "./frame.css";
import "./editorBar.css";
import "./anchors.css";
