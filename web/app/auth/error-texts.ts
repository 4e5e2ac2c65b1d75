// The texts the sign-in page shows for the authentication service's error codes.

export const SIGN_IN_ERROR_TEXTS: Readonly<Record<string, string>> = {
  'auth/invalid-email': 'The email address is not valid. Please enter a valid email address.',
  'auth/user-disabled': 'This account has been disabled. Please contact support for more information.',
  'auth/user-not-found': 'No account found with this email. Please check your email address or sign up.',
  'auth/wrong-password': 'Incorrect password. Please try again or reset your password.',
  'auth/email-already-in-use':
    'This email is already associated with an account. Please use a different email or log in.',
  'auth/weak-password': 'The password is too weak. Please choose a stronger password.',
  'auth/too-many-requests': 'Too many login attempts. Please try again later or reset your password.',
  'auth/network-request-failed': 'Network error. Please check your internet connection and try again.',
  'auth/requires-recent-login': 'Please re-authenticate and try again.',
  'auth/operation-not-allowed': 'This operation is currently not allowed. Please contact support.',
};

export const GENERIC_SIGN_IN_ERROR = 'Sorry! Something went wrong. Please try again.';

export const DIFFERENT_METHOD_TEXT =
  'Sorry! Your account is registered using a different sign-in method. Please sign in with that method to link your account.';

export function signInErrorText(error: unknown): string {
  const code = (error as { code?: unknown } | null)?.code;
  return (typeof code === 'string' && SIGN_IN_ERROR_TEXTS[code]) || GENERIC_SIGN_IN_ERROR;
}
