/* The console's start-up file: its lines run as shell command lines at user level from "~" when "~/Console" starts. */
