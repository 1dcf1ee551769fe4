/* The console's clean-up file: its lines run as shell command lines at user level from the Root when "~/Console" is cleaned up. */
